-- The zone of a local run, so a login there finds it.
insert into QuBiao (yuanshiquhao, name, xianshibiaozhi, quhao) values (1, '一区', 1, 1);
